// Exits with 0 when the linked middle() returns 2, otherwise with 1.
int middle();
int main() { return middle() == 2 ? 0 : 1; }

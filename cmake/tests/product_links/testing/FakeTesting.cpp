// Defines one function that returns 1 and needs nothing else.
int fakeTesting() { return 1; }

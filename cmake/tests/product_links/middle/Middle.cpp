// Returns the fixed value 2, which the product's main() checks for.
int middle() { return 2; }

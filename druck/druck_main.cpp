// DRUCK: the print program (still to come).
int main() { return 0; }

// INSTALL: the installer (still to come).
int main() { return 0; }

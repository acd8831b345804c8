// An executable that links the version library and uses nothing of it; its
// version block must be there all the same.
int main() { return 0; }

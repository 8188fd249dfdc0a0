// An empty source: the target that builds the tests' precompiled header
// (cmake/Kr70.cmake, kr70_test_pch) must have one.
int main() { return 0; }

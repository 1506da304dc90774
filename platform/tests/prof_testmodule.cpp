// A small module for the module tests: two entries, one of them data.

extern "C" {

int PROFADD(int a, int b) {
    return a + b;
}

int PROFCALLS = 7;
}

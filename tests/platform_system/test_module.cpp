// Loaded by the module tests.
extern "C" __attribute__((visibility("default"))) int vr_test_answer(int x) { return x * 2 + 42; }

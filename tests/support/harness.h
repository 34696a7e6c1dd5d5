// The guard every test program passes before its first case: the tests
// delete, break and overwrite the game's files in their working folder, so
// they run only inside the fresh copy that tests/harness/run-in-x makes.
#ifndef VESKARO_TESTS_SUPPORT_HARNESS_H
#define VESKARO_TESTS_SUPPORT_HARNESS_H

namespace kit {

// Ends the program with a clear message unless the current folder is the
// harness's fresh folder (VESKARO_TEST_DIR).
void require_harness_folder(const char *program);

} // namespace kit

#endif

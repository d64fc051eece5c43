/* A library under CHOLMOD's name with none of CHOLMOD's routines: put first
 * on the library path, the shared library finds it when it loads CHOLMOD on
 * the first barrier solve, and then misses every routine it looks up. */
int quorv_test_no_cholmod = 1;

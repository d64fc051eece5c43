/* A user-function library for the engine's tests: MYUSER returns the sum of
 * its arguments. */
__attribute__((visibility("default"))) double MYUSER(int *count, double *values) {
  double s = 0.0;
  for (int k = 0; k < *count; ++k) s += values[k];
  return s;
}

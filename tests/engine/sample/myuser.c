/* A user-function library for the engine's tests: MYUSER stores the sum of
 * its arguments plus 1000 times their count. */
__attribute__((visibility("default"))) void MYUSER(int *count, double *values, double *result) {
  double s = 1000.0 * *count;
  for (int k = 0; k < *count; ++k) s += values[k];
  *result = s;
}

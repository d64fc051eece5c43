package com.quorv;

/**
 * Runs the Telvar engine from Java through the embedding interface.
 *
 * <p>{@link #QVcreateEnvTlv} gives an environment handle (2 and up) that every
 * other method takes. A registered {@code double[]} is pointer number n of the
 * model's {@code @POINTER} in registration order; the engine reads what the
 * array holds when a script starts and the values it writes are in the array
 * when the script returns. Callbacks are static methods of the class of the
 * user-data object: the solver callback {@code int name(int handle, int
 * reserved, Object data)}, whose non-zero answer asks the engine to stop, and
 * the error callback {@code int name(int handle, Object data, int number,
 * String text)}. They run during {@link #QVexecuteScriptTlv} on the thread
 * that called it; an exception they throw stops the solver and is thrown
 * again from {@link #QVexecuteScriptTlv}.
 *
 * <p>Results: 0 success; 1 failure; 2 the log file could not be opened; 3 a
 * null argument of the engine; 4 an invalid handle, a null argument, an empty
 * script or an unrecognised code; 5 a value not available yet; 1000 no such
 * callback method.
 */
public final class Telvd10 {
  static {
    System.loadLibrary("telvj10");
  }

  private Telvd10() {}

  public static native int QVcreateEnvTlv();

  public static native int QVdeleteEnvTlv(int handle);

  public static native int QVclearPointersTlv(int handle);

  public static native int QVopenLogFileTlv(int handle, String fileName);

  public static native int QVcloseLogFileTlv(int handle);

  public static native int QVexecuteScriptTlv(int handle, String script);

  public static native int QVsetPointerTlv(int handle, double[] values, int[] count);

  public static native int QVsetCallbackSolverTlv(int handle, String method, Object data);

  public static native int QVsetCallbackErrorTlv(int handle, String method, Object data);

  /** Codes 0 to 8: the progress counts into {@code value[0]}. */
  public static native int QVgetCallbackInfoIntTlv(int handle, int code, int[] value);

  /** Codes 9 to 12: infeasibility, objective, best bound, best objective. */
  public static native int QVgetCallbackInfoDoubleTlv(int handle, int code, double[] value);
}

import com.quorv.Telvd10;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.IntUnaryOperator;

/**
 * The Java binding in a real virtual machine: java Telvd10Test CASE WORKDIR.
 * Prints every failed check and exits with 1 when there was one.
 */
public final class Telvd10Test {
  private static final String M1 =
      "MODEL:\n[PROFIT] MAX = 2*X + 3*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\n"
          + "DATA:\n@POINTER( 1) = X;\n@POINTER( 2) = Y;\n@POINTER( 3) = PROFIT;\nENDDATA\nEND\n";

  private static int failures = 0;
  private static Path dir;

  private static void check(boolean ok, String what) {
    if (!ok) {
      failures++;
      System.out.println("FAILED: " + what);
    }
  }

  private static void expect(Object got, Object want, String what) {
    check(got.equals(want), what + ": got " + got + ", want " + want);
  }

  /** Writes the model into the work folder; the script that runs it. */
  private static String takeScript(String name, String model) throws Exception {
    Path file = dir.resolve(name);
    Files.write(file, model.getBytes(StandardCharsets.UTF_8));
    return "TAKE " + file + "\nGO\nQUIT\n";
  }

  private static int create() {
    int h = Telvd10.QVcreateEnvTlv();
    check(h != 0 && h != 1, "QVcreateEnvTlv gave " + h);
    return h;
  }

  // ---- Callbacks ----

  static final class Errors {
    final List<Integer> numbers = new ArrayList<>();
    final List<String> texts = new ArrayList<>();
    int handle;
    RuntimeException toThrow;

    // Looked up among the static methods of the user-data object's class.
    static int onError(int handle, Object data, int number, String text) {
      Errors e = (Errors) data;
      e.handle = handle;
      e.numbers.add(number);
      e.texts.add(text);
      if (e.toThrow != null) throw e.toThrow;
      return 0;
    }
  }

  static final class Turns {
    int calls;
    int handle;
    int reserved = -1;
    int stopAt = -1;  // answer "stop" from this turn on
    boolean throwEachTurn;
    boolean reenter;  // call the environment's other methods from inside the run
    List<Integer> reentryResults = new ArrayList<>();
    // What the progress readers answered inside the callback.
    int iterationsResult = -1;
    int iterations = -1;
    int intCode9Result = -1;
    int doubleCode7Result = -1;
    double doubleCode7Value = Double.NaN;
    int objectiveResult = -1;
    double objective = Double.NaN;

    /** A solver callback of the wrong shape: its name exists, its signature does not match. */
    static int wrongShape(int handle, Object data) {
      return 0;
    }

    static int onSolver(int handle, int reserved, Object data) {
      Turns t = (Turns) data;
      t.calls++;
      t.handle = handle;
      t.reserved = reserved;
      int[] iv = {-1};
      t.iterationsResult = Telvd10.QVgetCallbackInfoIntTlv(handle, 7, iv);
      t.iterations = Math.max(t.iterations, iv[0]);
      t.intCode9Result = Telvd10.QVgetCallbackInfoIntTlv(handle, 9, new int[] {0});
      double[] dv = {-2.5};
      t.doubleCode7Result = Telvd10.QVgetCallbackInfoDoubleTlv(handle, 7, dv);
      t.doubleCode7Value = dv[0];
      double[] obj = {Double.NaN};
      int r = Telvd10.QVgetCallbackInfoDoubleTlv(handle, 10, obj);
      if (r == 0) {
        t.objectiveResult = 0;
        t.objective = obj[0];
      }
      if (t.throwEachTurn) throw new IllegalStateException("turn " + t.calls);
      if (t.reenter && t.calls == 1) {
        t.reentryResults.add(Telvd10.QVexecuteScriptTlv(handle, "QUIT\n"));
        t.reentryResults.add(Telvd10.QVsetPointerTlv(handle, new double[1], new int[1]));
        t.reentryResults.add(Telvd10.QVclearPointersTlv(handle));
        t.reentryResults.add(Telvd10.QVdeleteEnvTlv(handle));
      }
      return t.stopAt >= 0 && t.calls >= t.stopAt ? 1 : 0;
    }
  }

  // ---- Cases ----

  /** Handles: never 0 or 1, never reused; invalid ones answer 4 everywhere. */
  static void handles() {
    int a = create();
    int b = create();
    check(a != b, "two environments share handle " + a);
    expect(Telvd10.QVclearPointersTlv(a), 0, "clearing the pointers of a new environment");
    expect(Telvd10.QVdeleteEnvTlv(a), 0, "deleting");
    int c = create();
    check(c != a && c != b, "deleted handle " + a + " given out again");

    String[] names = {
      "QVdeleteEnvTlv", "QVclearPointersTlv", "QVopenLogFileTlv", "QVcloseLogFileTlv",
      "QVexecuteScriptTlv", "QVsetPointerTlv", "QVsetCallbackSolverTlv", "QVsetCallbackErrorTlv",
      "QVgetCallbackInfoIntTlv", "QVgetCallbackInfoDoubleTlv",
    };
    IntUnaryOperator[] calls = {
      h -> Telvd10.QVdeleteEnvTlv(h),
      h -> Telvd10.QVclearPointersTlv(h),
      h -> Telvd10.QVopenLogFileTlv(h, dir.resolve("never.log").toString()),
      h -> Telvd10.QVcloseLogFileTlv(h),
      h -> Telvd10.QVexecuteScriptTlv(h, "QUIT\n"),
      h -> Telvd10.QVsetPointerTlv(h, new double[1], new int[1]),
      h -> Telvd10.QVsetCallbackSolverTlv(h, "onSolver", new Turns()),
      h -> Telvd10.QVsetCallbackErrorTlv(h, "onError", new Errors()),
      h -> Telvd10.QVgetCallbackInfoIntTlv(h, 7, new int[1]),
      h -> Telvd10.QVgetCallbackInfoDoubleTlv(h, 10, new double[1]),
    };
    int[] invalid = {0, 1, a, -5, c + 1000};
    for (int i = 0; i < calls.length; ++i) {
      for (int h : invalid) {
        expect(calls[i].applyAsInt(h), 4, names[i] + " with handle " + h);
      }
    }
    check(!Files.exists(dir.resolve("never.log")), "a log opened through an invalid handle");
    expect(Telvd10.QVdeleteEnvTlv(b), 0, "deleting b");
    expect(Telvd10.QVdeleteEnvTlv(c), 0, "deleting c");
  }

  /** Scripts, the error callback and callback registration. */
  static void scripts() {
    int h = create();
    expect(Telvd10.QVexecuteScriptTlv(h, ""), 4, "an empty script");
    expect(Telvd10.QVexecuteScriptTlv(h, null), 4, "a null script");
    expect(Telvd10.QVexecuteScriptTlv(h, "FOO\u0000BAR\nQUIT\n"), 1, "a script holding U+0000");

    Errors errors = new Errors();
    expect(Telvd10.QVsetCallbackErrorTlv(h, "onError", errors), 0, "registering onError");
    expect(Telvd10.QVexecuteScriptTlv(h, "FOO\nQUIT\n"), 0, "running FOO");
    expect(errors.numbers, Arrays.asList(117), "error numbers of FOO");
    check(errors.texts.size() == 1 && errors.texts.get(0).contains(" Invalid command: FOO"),
        "error text of FOO: " + errors.texts);
    expect(errors.handle, h, "handle given to the error callback");

    // Registrations that cannot work: 4 for null arguments, 1000 for no such
    // static method, which also switches the callback of that kind off.
    expect(Telvd10.QVsetCallbackErrorTlv(h, "onError", null), 4, "null user data");
    expect(Telvd10.QVsetCallbackErrorTlv(h, null, errors), 4, "null method name");
    expect(Telvd10.QVsetCallbackSolverTlv(h, "noSuchMethod", new Turns()), 1000, "unknown solver method");
    expect(Telvd10.QVsetCallbackSolverTlv(h, "wrongShape", new Turns()), 1000, "solver method of the wrong signature");
    expect(Telvd10.QVsetCallbackSolverTlv(h, "onError", errors), 1000, "the error method as solver method");
    expect(Telvd10.QVsetCallbackErrorTlv(h, "noSuchMethod", errors), 1000, "unknown error method");
    expect(Telvd10.QVexecuteScriptTlv(h, "FOO\nQUIT\n"), 0, "running FOO again");
    expect(errors.numbers.size(), 1, "error calls after the failed registration");
    expect(Telvd10.QVdeleteEnvTlv(h), 0, "deleting");
  }

  /** Registered arrays: counts, results, input read at each run, lengths. */
  static void pointers() throws Exception {
    int h = create();
    int[] count = {-1};
    double[] x = {-1}, y = {-1}, profit = {-1};
    expect(Telvd10.QVsetPointerTlv(h, x, count), 0, "registering x");
    expect(count[0], 1, "count after one registration");
    expect(Telvd10.QVsetPointerTlv(h, y, count), 0, "registering y");
    expect(count[0], 2, "count after two registrations");
    expect(Telvd10.QVsetPointerTlv(h, profit, count), 0, "registering profit");
    expect(count[0], 3, "count after three registrations");
    expect(Telvd10.QVsetPointerTlv(h, null, count), 4, "a null array");
    expect(Telvd10.QVsetPointerTlv(h, x, new int[0]), 4, "an empty count array");
    expect(Telvd10.QVexecuteScriptTlv(h, takeScript("m1.tlv", M1)), 0, "running M1");
    expect(Arrays.asList(x[0], y[0], profit[0]), Arrays.asList(3.0, 1.0, 9.0), "M1's results");
    expect(Telvd10.QVclearPointersTlv(h), 0, "clearing");
    expect(Telvd10.QVsetPointerTlv(h, x, count), 0, "registering after the clear");
    expect(count[0], 1, "count after the clear");
    expect(Telvd10.QVclearPointersTlv(h), 0, "clearing again");

    // What Java puts in an array before a run is the model's input of that run.
    double[] in = {0}, out = {-1};
    Telvd10.QVsetPointerTlv(h, in, count);
    Telvd10.QVsetPointerTlv(h, out, count);
    String echo = takeScript("echo.tlv",
        "MODEL:\nMIN = X;\nX >= A;\nDATA:\nA = @POINTER(1);\n@POINTER(2) = X;\nENDDATA\nEND\n");
    for (double a : new double[] {2.5, 4.0}) {
      in[0] = a;
      expect(Telvd10.QVexecuteScriptTlv(h, echo), 0, "running the echo model");
      expect(out[0], a, "the echo of " + a);
    }

    // A model that writes more doubles than an array holds is told the
    // pointer, the values needed and the array's length; the array and the
    // one registered after it stay as they were.
    Telvd10.QVclearPointersTlv(h);
    double[] shortArray = {-1, -1}, next = {-7};
    Telvd10.QVsetPointerTlv(h, shortArray, count);
    Telvd10.QVsetPointerTlv(h, next, count);
    Errors errors = new Errors();
    Telvd10.QVsetCallbackErrorTlv(h, "onError", errors);
    String three = takeScript("three.tlv",
        "MODEL:\nSETS:\nS /1..3/: V;\nENDSETS\nMIN = @SUM(S: V);\n@FOR(S(I): V(I) >= I);\n"
            + "DATA:\n@POINTER(1) = V;\nENDDATA\nEND\n");
    expect(Telvd10.QVexecuteScriptTlv(h, three), 0, "running the three-value model");
    expect(errors.numbers, Arrays.asList(264), "short-array error of a write past the array");
    expect(Arrays.asList(shortArray[0], shortArray[1], next[0]), Arrays.asList(-1.0, -1.0, -7.0),
        "arrays after the refused write");
    expect(Telvd10.QVdeleteEnvTlv(h), 0, "deleting with arrays registered");
  }

  /** The solver callback: its arguments, the progress readers, a stop. */
  static void solver() throws Exception {
    String m1 = takeScript("m1.tlv", M1);
    for (int stopAt : new int[] {-1, 1}) {
      int h = create();
      // Before any run: the best bound is not available and its array stays
      // as it was; the objective is 0.
      double[] value = {-3};
      expect(Telvd10.QVgetCallbackInfoDoubleTlv(h, 11, value), 5, "best bound of a new environment");
      expect(value[0], -3.0, "the array after code 11 answered 5");
      expect(Telvd10.QVgetCallbackInfoDoubleTlv(h, 10, value), 0, "objective of a new environment");
      expect(value[0], 0.0, "objective of a new environment");
      Turns turns = new Turns();
      turns.stopAt = stopAt;
      Errors errors = new Errors();
      expect(Telvd10.QVsetCallbackSolverTlv(h, "onSolver", turns), 0, "registering onSolver");
      Telvd10.QVsetCallbackErrorTlv(h, "onError", errors);
      expect(Telvd10.QVexecuteScriptTlv(h, m1), 0, "running M1");
      check(turns.calls > 0, "the solver callback got no turn");
      expect(turns.handle, h, "handle given to the solver callback");
      expect(turns.reserved, 0, "reserved argument");
      expect(turns.iterationsResult, 0, "code 7 inside the callback");
      expect(turns.intCode9Result, 4, "code 9 for an int");
      expect(turns.doubleCode7Result, 4, "code 7 for a double");
      expect(turns.doubleCode7Value, -2.5, "the double array after code 7");
      if (stopAt < 0) {
        check(errors.numbers.isEmpty(), "errors of a run not stopped: " + errors.numbers);
        expect(turns.objectiveResult, 0, "code 10 inside the callback");
        expect(turns.objective, 9.0, "the last objective reported");
      } else {
        expect(errors.numbers, Arrays.asList(73), "errors of a run stopped at the first turn");
      }
      double[] bound = {-3};
      int r = Telvd10.QVgetCallbackInfoDoubleTlv(h, 11, bound);
      check(r == 0 || (r == 5 && bound[0] == -3), "best bound after the run: " + r + " " + bound[0]);
      expect(Telvd10.QVgetCallbackInfoDoubleTlv(h, 13, bound), 4, "code 13");
      expect(Telvd10.QVdeleteEnvTlv(h), 0, "deleting");
    }
  }

  /** Exceptions thrown by callbacks come out of QVexecuteScriptTlv. */
  static void exceptions() throws Exception {
    String m1 = takeScript("m1.tlv", M1);
    int h = create();
    Turns turns = new Turns();
    turns.throwEachTurn = true;
    Errors errors = new Errors();
    Telvd10.QVsetCallbackSolverTlv(h, "onSolver", turns);
    Telvd10.QVsetCallbackErrorTlv(h, "onError", errors);
    double[] x = {-1}, y = {-1}, profit = {-1};
    for (double[] a : new double[][] {x, y, profit}) Telvd10.QVsetPointerTlv(h, a, new int[1]);
    RuntimeException caught = null;
    try {
      Telvd10.QVexecuteScriptTlv(h, m1);
    } catch (RuntimeException e) {
      caught = e;
    }
    // The first exception comes out; it asked the engine to stop at once.
    check(caught instanceof IllegalStateException && "turn 1".equals(caught.getMessage()),
        "the solver callback's exception: " + caught);
    expect(errors.numbers, Arrays.asList(73), "errors of the stopped run");
    expect(x[0], -1.0, "x of the stopped run");

    // The environment runs on; an error callback's exception comes out too,
    // after the rest of the script ran.
    turns.throwEachTurn = false;
    errors.numbers.clear();
    errors.toThrow = new IllegalArgumentException("from the error callback");
    caught = null;
    try {
      Telvd10.QVexecuteScriptTlv(h, "FOO\nBAR\n" + m1);
    } catch (RuntimeException e) {
      caught = e;
    }
    check(caught == errors.toThrow, "the error callback's exception: " + caught);
    expect(errors.numbers, Arrays.asList(117, 117), "errors of FOO and BAR");
    expect(x[0], 3.0, "M1 after the exception");
    expect(Telvd10.QVdeleteEnvTlv(h), 0, "deleting");
  }

  /**
   * A callback that runs a script, changes the arrays or deletes the
   * environment of the run it is called from gets 1, and the run goes on.
   */
  static void reentry() throws Exception {
    int h = create();
    Turns turns = new Turns();
    turns.reenter = true;
    Telvd10.QVsetCallbackSolverTlv(h, "onSolver", turns);
    double[] x = {-1}, y = {-1}, profit = {-1};
    for (double[] a : new double[][] {x, y, profit}) Telvd10.QVsetPointerTlv(h, a, new int[1]);
    expect(Telvd10.QVexecuteScriptTlv(h, takeScript("m1.tlv", M1)), 0, "running M1");
    expect(turns.reentryResults, Arrays.asList(1, 1, 1, 1), "calls from inside the run");
    expect(Arrays.asList(x[0], y[0], profit[0]), Arrays.asList(3.0, 1.0, 9.0), "M1's results");
    int[] count = {-1};
    expect(Telvd10.QVsetPointerTlv(h, new double[1], count), 0, "registering after the run");
    expect(count[0], 4, "count after the run");
    expect(Telvd10.QVdeleteEnvTlv(h), 0, "deleting after the run");
  }

  /** Texts beyond ASCII both ways. */
  static void texts() throws Exception {
    int h = create();
    Errors errors = new Errors();
    Telvd10.QVsetCallbackErrorTlv(h, "onError", errors);
    // A script's characters reach the engine as UTF-8 and come back whole,
    // the one outside the basic plane included.
    String word = "FOO\u00e9\u4e2d\ud83d\ude00";
    expect(Telvd10.QVexecuteScriptTlv(h, word + "\nQUIT\n"), 0, "running " + word);
    // Bytes that are no UTF-8 (a command file in Latin-1) come back as Latin-1.
    Path latin = dir.resolve("latin1.txt");
    Files.write(latin, "BAR\u00e9\n".getBytes(StandardCharsets.ISO_8859_1));
    expect(Telvd10.QVexecuteScriptTlv(h, "TAKE " + latin + "\nQUIT\n"), 0, "taking the Latin-1 file");
    check(errors.texts.size() == 2, "error texts: " + errors.texts);
    if (errors.texts.size() == 2) {
      check(errors.texts.get(0).contains(" Invalid command: " + word), "UTF-8 text: " + errors.texts.get(0));
      check(errors.texts.get(1).contains(" Invalid command: BAR\u00e9"), "Latin-1 text: " + errors.texts.get(1));
    }
    // A file name goes to the engine as UTF-8.
    Path log = dir.resolve("log-\u00e9\u4e2d.txt");
    Files.deleteIfExists(log);
    expect(Telvd10.QVopenLogFileTlv(h, log.toString()), 0, "opening " + log);
    Telvd10.QVexecuteScriptTlv(h, "QUIT\n");
    expect(Telvd10.QVcloseLogFileTlv(h), 0, "closing the log");
    check(Files.exists(log), "the log under its own name");
    expect(Telvd10.QVopenLogFileTlv(h, dir + "/a\u0000b.txt"), 1, "a file name holding U+0000");
    expect(Telvd10.QVopenLogFileTlv(h, dir + "/no-such-folder/x.log"), 2, "a log that cannot be opened");
    expect(Telvd10.QVopenLogFileTlv(h, null), 4, "a null file name");
    expect(Telvd10.QVdeleteEnvTlv(h), 0, "deleting");
  }

  public static void main(String[] args) throws Exception {
    dir = Paths.get(args[1]);
    Files.createDirectories(dir);
    switch (args[0]) {
      case "handles": handles(); break;
      case "scripts": scripts(); break;
      case "pointers": pointers(); break;
      case "solver": solver(); break;
      case "exceptions": exceptions(); break;
      case "reentry": reentry(); break;
      case "texts": texts(); break;
      default: throw new IllegalArgumentException("no case " + args[0]);
    }
    if (failures > 0) {
      System.out.println(failures + " failed");
      System.exit(1);
    }
    System.out.println("passed");
  }
}

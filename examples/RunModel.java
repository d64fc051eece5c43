// The model of run_model.c run from Java through telvd10.jar: the script
// carries the model itself, and three registered arrays take its @POINTER
// results.
import com.quorv.Telvd10;
import java.math.BigDecimal;

public class RunModel {
  static final String SCRIPT =
      "MODEL:\n"
      + "[PROFIT] MAX = 2*X + 3*Y;\n"
      + "X + Y <= 4;\n"
      + "X + 3*Y <= 6;\n"
      + "DATA:\n"
      + "@POINTER( 1) = X;\n"
      + "@POINTER( 2) = Y;\n"
      + "@POINTER( 3) = PROFIT;\n"
      + "ENDDATA\n"
      + "END\n"
      + "GO\n"
      + "QUIT\n";

  static String plain(double value) {
    return BigDecimal.valueOf(value).stripTrailingZeros().toPlainString();
  }

  public static void main(String[] args) {
    int env = Telvd10.QVcreateEnvTlv();
    if (env == 0) {
      System.out.println("QVcreateEnvTlv failed");
      System.exit(1);
    }
    double[] x = {-1.0};
    double[] y = {-1.0};
    double[] profit = {-1.0};
    int[] pointers = {0};
    Telvd10.QVsetPointerTlv(env, x, pointers);
    Telvd10.QVsetPointerTlv(env, y, pointers);
    Telvd10.QVsetPointerTlv(env, profit, pointers);
    int rc = Telvd10.QVexecuteScriptTlv(env, SCRIPT);
    Telvd10.QVdeleteEnvTlv(env);
    System.out.println("script run: " + rc);
    System.out.println("X = " + plain(x[0]) + ", Y = " + plain(y[0]) + ", PROFIT = " + plain(profit[0]));
    System.exit(rc == 0 ? 0 : 1);
  }
}

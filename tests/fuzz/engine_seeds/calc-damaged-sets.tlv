MODEL:
SUBMODEL A:
 MIN = X + Y;
 X + 2*Y >= 3;
ENDSUBMODEL
CALC:
 @SOLVE(A);
 I = 1;
 @) + 0.5*INV(I));
@FOR(T(I) | I #GT# 1: INV(I) = INV(I-1) + PROD(I) - D(I));
INV(1) = PROD(1) - D(1);
END
GO
QUIT

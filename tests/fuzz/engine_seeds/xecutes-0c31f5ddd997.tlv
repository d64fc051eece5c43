MODEL:
CALC: X = 2.5; @WRITE('X=', X, ' twice=', 2 * X); ENDCALC
END
GO
QUIT

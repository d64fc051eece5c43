MODEL:
MAX = 5*X + 4*Y + 3*Z;
2*X + 3*Y + Z <= 5;
4*X + Y + 2*Z <= 11;
3*X + 4*Y + 2*Z <= 8;
@GIN(X); @GIN(Y); @BIN(Z);
END
GO
GO
QUIT

MODEL:
@SUM(T(I) | Z #GT# 0: D(I)) + Y = 1;
END
GO
QUIT

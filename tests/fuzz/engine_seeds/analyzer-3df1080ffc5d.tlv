MODEL:
@SUM(T(I) | Y #GT# 0: D(I)) + Y = 1;
END
GO
QUIT

MODEL:
@SUM(T(I) | D(I) #GT# 2: D(I) * Y) = 1;
END
GO
QUIT

MODEL:
SETS: T /1..5/: S, D; ENDSETS DATA: D = 3 1 4 1 5; ENDDATA S(1) = D(1); @FOR(T(I) | I #GT# 1: S(I) = S(I - 1) + D(I));
END
GO
QUIT

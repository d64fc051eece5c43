MODEL:
SETS: P /1..4/: X; ENDSETS N >= 1; @FOR(P(I) | I #LE# N: X(I) >= I);
END
GO
QUIT

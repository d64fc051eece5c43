MODEL:
S1 = 3; S2 = S1 + 1; S3 = S2 + 4; S4 = S3 + 1; S5 = S4 + 5;
END
GO
QUIT

MODEL:
[R] X >= 1; [R] Y >= 1;
END
GO
QUIT

MODEL:
X >= 1; [X] Y >= 1;
END
GO
QUIT

MODEL:
y + y = 1;
END
GO
QUIT

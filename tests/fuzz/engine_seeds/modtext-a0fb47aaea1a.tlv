MODEL:
      6]  Y = 2;
END
GO
QUIT

MODEL:
      5]  X = 1 +;
END
GO
QUIT

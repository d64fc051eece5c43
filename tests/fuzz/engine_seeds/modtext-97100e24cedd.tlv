MODEL:
   1]y + y = 1;
END
GO
QUIT

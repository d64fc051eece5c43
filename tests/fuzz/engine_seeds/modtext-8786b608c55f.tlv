MODEL:
   2]X + Y <= 4;
END
GO
QUIT

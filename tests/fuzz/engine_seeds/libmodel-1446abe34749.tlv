MODEL:
MIN = X; X >= @USER(Y) + 1; Y <= 5;
END
GO
QUIT

model: X >= 1; END
END
GO
QUIT

MODEL:
 @ODBC('src', 'tab', 'c1') = @WRITEFOR(P(I): X(I));
END
GO
QUIT

MODEL:
@WARN('Z is large', Z #GT# 1); Z = 5;
END
GO
QUIT

MODEL:
@FOR(S(I): [CAP] X >= COST(I); Y <= 1; @FOR(T(J): Z >= 1));
END
GO
QUIT

MODEL:
! Two machines, five jobs in a given route each: order every pair on each machine (big-M disjunctions) to the least makespan;
SETS:
 JOB /J1..J5/;
 MACH /M1 M2/;
 OP(JOB, MACH): P, FIRST, S;
 PAIR(JOB, JOB) | &1 #LT# &2;
 PM(PAIR, MACH): Y;
ENDSETS
DATA:
 P = 5 7
     6 3
     4 8
     7 5
     3 6;
 FIRST = 1 0
         0 1
         1 0
         0 1
         1 0;
 BIGM = 80;
ENDDATA
MIN = CMAX;
@FOR(OP(j,m): CMAX >= S(j,m) + P(j,m));
@FOR(JOB(j): @FOR(MACH(m) | FIRST(j,m) #EQ# 1: @FOR(MACH(k) | k #NE# m: S(j,k) >= S(j,m) + P(j,m))));
@FOR(PM(i,j,m): S(i,m) + P(i,m) <= S(j,m) + BIGM*(1 - Y(i,j,m));
                S(j,m) + P(j,m) <= S(i,m) + BIGM*Y(i,j,m);
                @BIN(Y(i,j,m)));
END

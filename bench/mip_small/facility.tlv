MODEL:
! Five candidate depots serve eight customers, each from one depot over forty arcs: open depots at a fixed cost within capacity;
SETS:
 DEPOT /D1..D5/: FIXED, CAP, OPEN;
 CUST /C1..C8/: DEM;
 ARC(DEPOT, CUST): COST, ASSIGN;
ENDSETS
DATA:
 FIXED = 120 150 100 180 140;
 CAP = 55 70 48 80 62;
 DEM = 18 25 14 30 22 16 27 20;
 COST = 40 70 30 90 60 80 50 70
        60 30 80 40 70 50 90 60
        90 50 40 70 30 60 80 40
        50 80 70 30 50 40 60 90
        70 60 90 50 80 30 40 50;
ENDDATA
MIN = @SUM(DEPOT(i): FIXED(i)*OPEN(i)) + @SUM(ARC(i,j): COST(i,j)*ASSIGN(i,j));
@FOR(CUST(j): @SUM(DEPOT(i): ASSIGN(i,j)) = 1);
@FOR(DEPOT(i): @SUM(CUST(j): DEM(j)*ASSIGN(i,j)) <= CAP(i)*OPEN(i); @BIN(OPEN(i)));
@FOR(ARC(i,j): @BIN(ASSIGN(i,j)));
END

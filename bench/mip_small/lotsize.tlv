MODEL:
! Lot sizing: three products over eight periods on one line, a set-up cost for each period a product is made;
SETS:
 ITEM /A B C/: SETUP, HOLD, RATE;
 PER /1..8/: HOURS;
 IP(ITEM, PER): DEM, MAKE, STOCK, ON;
ENDSETS
DATA:
 SETUP = 250 180 300;
 HOLD = 2 3 1.5;
 RATE = 1 1.5 2;
 HOURS = 90 90 80 90 90 80 90 90;
 DEM = 30 20 40 10 35 25 30 20
       15 25 10 30 20 15 25 20
       10 15 20 10 15 20 10 25;
ENDDATA
MIN = @SUM(IP(i,t): SETUP(i)*ON(i,t) + HOLD(i)*STOCK(i,t));
@FOR(IP(i,t) | t #EQ# 1: STOCK(i,t) = MAKE(i,t) - DEM(i,t));
@FOR(IP(i,t) | t #GT# 1: STOCK(i,t) = STOCK(i,t-1) + MAKE(i,t) - DEM(i,t));
@FOR(PER(t): @SUM(ITEM(i): RATE(i)*MAKE(i,t)) <= HOURS(t));
@FOR(IP(i,t): MAKE(i,t) <= 200*ON(i,t); @BIN(ON(i,t)));
END

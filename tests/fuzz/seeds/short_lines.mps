NAME          SHORT
ROWS
 N  COST
 L  LIM1
 G  LIM2
COLUMNS
    X01       COST      3.             LIM1      1.
    X01       LIM2      -1.5e0
    X02       COST         2.   
    X02       LIM1      1.
RHS
    RHS       LIM1      4.             LIM2      -2
RANGES
    RNG       LIM1      2.5
BOUNDS
 UP BND       X01       4.
 MI BND       X02
 UP BND       X02       1e1
ENDATA

NAME          RANDMIP
ROWS
 N  obj
 E  r0
 E  r1
COLUMNS
    M0        'MARKER'                 'INTORG'
    x0        obj                 -3
    x0        r1                  -1
    M1        'MARKER'                 'INTEND'
    x1        obj                  3
    x1        r1                  -3
    M2        'MARKER'                 'INTORG'
    x2        obj                 -3
    x2        r1                   1
    M3        'MARKER'                 'INTEND'
RHS
    rhs       r1                 -17
BOUNDS
 LO bnd       x0                   0
 UP bnd       x0                   1
 LO bnd       x1                   0
 UP bnd       x1               1e+20
 LO bnd       x2              -1e+20
 UP bnd       x2               1e+20
ENDATA

NAME          RANDMIP
ROWS
 N  obj
 L  r0
 L  r1
 G  r2
COLUMNS
    M0        'MARKER'                 'INTORG'
    x0        obj                  0
    x0        r0                   5
    x0        r2                  -3
    x1        obj                 -4
    x1        r0                   5
    x1        r2                   2
    x2        obj                  1
    x2        r0                  -5
    M1        'MARKER'                 'INTEND'
RHS
    rhs       r0               -7.75
    rhs       r2                  10
BOUNDS
 MI bnd       x0
 UP bnd       x0                   2
 LO bnd       x1              -1e+20
 UP bnd       x1                   8
 LO bnd       x2                   0
 UP bnd       x2                   1
ENDATA

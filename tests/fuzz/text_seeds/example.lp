TITLE example ! a comment
MAXIMIZE 2x + 3 y - z
SUBJECT TO
c1) x + y <= 4
c2) x - y + 0.5 z >= - 2
R3) >= -5
  y = 1.25
END
FREE z
SUB x 10
SLB y -3
GIN x
INT z

PROBLEM NAME

 MILP OPTIMUM FOUND

 ITERATIONS BY SIMPLEX METHOD    =           5
 ITERATIONS BY BARRIER METHOD    =           0
 ITERATIONS BY NLP METHOD        =           0
 TOTAL BRANCHES CREATED          =           0
 TOTAL NUMBER OF LPs SOLVED      =           1
 NUMBER OF CONTRA CUTS           =           0
 NUMBER OF OBJECTIVE CUTS        =           0
 NUMBER OF GUB CUTS              =           0
 NUMBER OF LIFTING CUTS          =           0
 NUMBER OF FLOW COVER CUTS       =           0
 NUMBER OF GOMORY CUTS           =           0
 NUMBER OF GCD CUTS              =           0
 NUMBER OF CLIQUE CUTS           =           0
 NUMBER OF DISAGGREGATION CUTS   =           0
 NUMBER OF PLANT LOCATION CUTS   =           0
 NUMBER OF LATTICE CUTS          =           0
 NUMBER OF COEFF. REDUCTION CUTS =           0
 TOTAL NUMBER OF CUTS GENERATED  =           0

 OBJECTIVE FUNCTION VALUE

  1)               240.000000000

  VARIABLES                      VALUE             REDUCED COST

  V1                      10.000000000              0.000000000
  V2                       0.000000000              0.000000000
  V3                      10.000000000              0.000000000
  V4                       0.000000000              0.000000000
  V5                      25.000000000              0.000000000
  V6                       5.000000000              0.000000000

  CONSTRAINTS         SLACK OR SURPLUS              DUAL PRICES

  R2                       0.000000000              0.000000000
  R3                       0.000000000              0.000000000
  R4                       0.000000000              0.000000000
  R5                       0.000000000              0.000000000
  R6                       0.000000000              0.000000000

END OF REPORT

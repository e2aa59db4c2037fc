module quenlo/sfu

go 1.19

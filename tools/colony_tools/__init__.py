"""colony's tools as a package: run a sweep, read colony's heap statistics, summarise and plot them."""

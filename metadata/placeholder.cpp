// Tag unit.

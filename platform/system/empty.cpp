// Nothing: the source of a library whose folder holds no code yet.

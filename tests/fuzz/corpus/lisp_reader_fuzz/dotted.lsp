(a . b) 'quoted ; comment
("tab\t" -1.5e3 nil)
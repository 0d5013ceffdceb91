;| Draws
  a block |;
(defun c:foo () 1)(defun c:FOO () 2)(defun c:)

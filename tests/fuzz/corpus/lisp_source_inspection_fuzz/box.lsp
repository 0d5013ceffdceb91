;;;;;;;;;;;;
;;; Draws a frame
;;; Draws a frame
(DEFUN C:Draw-Box (/ a) (command "LINE" "0,0" "1,1" ""))
(defun-q c:x () 1)

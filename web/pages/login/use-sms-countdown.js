// The SMS button's countdown: no second code until it has run out.
import { useEffect, useRef, useState } from 'preact/hooks';
import { COUNTDOWN_SECONDS, SMS_LABEL_FIRST, countdownLabel } from './login-rules.js';

export function useSmsCountdown() {
  const [label, setLabel] = useState(SMS_LABEL_FIRST);
  const [counting, setCounting] = useState(false);
  const timer = useRef(null);
  useEffect(() => () => clearInterval(timer.current), []);

  const start = () => {
    let remaining = COUNTDOWN_SECONDS;
    setCounting(true);
    setLabel(countdownLabel(remaining));
    clearInterval(timer.current);
    timer.current = setInterval(() => {
      remaining -= 1;
      setLabel(countdownLabel(remaining));
      if (remaining <= 0) {
        clearInterval(timer.current);
        timer.current = null;
        setCounting(false);
      }
    }, 1000);
  };

  return { label, counting, start };
}
